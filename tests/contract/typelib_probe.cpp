// A module that carries nothing but the provider's type library, built the
// way the provider module is, so the contract test can look the resource up
// without loading the provider. It has no code of its own.
#include "platform/com.h"
