// ValueRecord and ValueList: the values of one element as the host sees them.
//
// Every scalar element owns five value lists (ValueLists, value lists 1 to 5
// at indexes 0 to 4). A get appends to list 1, a table walk spreads a column
// over the five lists, a set reads them. A record owns its VARIANT: moving a
// record hands over the string without duplicating it, copying is not
// possible, and destroying a record (or clearing its value with VariantClear
// first, as ClearLists does) frees the string exactly once.
//
// A record of a table column remembers its instance (the sub-identifiers
// below the column): the one a walk read it from, or the row's a host put it
// on. A set writes it back to that exact row. Lists belong to their element
// and are used on the element's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/oleauto.h"
#include "schema/oid_array.h"

namespace orvalink {

constexpr int kValueListCount = 5;

class ValueRecord {
 public:
  ValueRecord() noexcept { MakeEmpty(&value); }
  ~ValueRecord() { VariantClear(&value); }

  ValueRecord(ValueRecord&& other) noexcept
      : value(other.value), modified(other.modified), instance(std::move(other.instance)) {
    MakeEmpty(&other.value);
    other.modified = 0;
  }
  ValueRecord& operator=(ValueRecord&& other) noexcept {
    if (this != &other) {
      VariantClear(&value);
      value = other.value;
      modified = other.modified;
      instance = std::move(other.instance);
      MakeEmpty(&other.value);
      other.modified = 0;
    }
    return *this;
  }
  ValueRecord(const ValueRecord&) = delete;
  ValueRecord& operator=(const ValueRecord&) = delete;

  // True when the record belongs to a row of a table: a walk produced it, or
  // a host put it on a row.
  bool HasInstance() const { return !instance.empty(); }

  // VT_EMPTY with a zero value, so that reading lVal of an empty record (as
  // a set of one does) reads 0. Frees nothing.
  static void MakeEmpty(VARIANT* v) noexcept {
    std::memset(v, 0, sizeof *v);
    VariantInit(v);
  }

  // The value as the host sees it; owned by the record.
  VARIANT value;
  // 1 when the host stored the value and it is still to be written by a set;
  // 0 in every record that a get or walk made.
  uint8_t modified = 0;
  // For a record of a table's row: the sub-identifiers of its instance below
  // the column (for a column of a two-index table, the two index values).
  // Empty for every other record.
  OidArray instance;
};

// An ordered, growable list of records, addressed by a zero-based position.
// Emptied with clear(), which keeps its storage (capacity() stays > 0 once
// it held a record). A walk fills list 1 in OID order of the instances.
using ValueList = std::vector<ValueRecord>;

// True when instance a comes before b in OID order (sub-identifier by
// sub-identifier; a prefix first).
bool InstanceBefore(const OidArray& a, const OidArray& b) noexcept;

// The record of list whose instance is instance, or null. REQUIRES: the
// records with an instance stand in OID order of their instances (as a walk
// and put_ElementValue keep them).
const ValueRecord* FindInstance(const ValueList& list, const OidArray& instance) noexcept;
ValueRecord* FindInstance(ValueList& list, const OidArray& instance) noexcept;

// Where a record of instance belongs in list to keep that order: the
// position of the first record whose instance does not come before it.
size_t InstancePlace(const ValueList& list, const OidArray& instance) noexcept;

// The five value lists of one element.
using ValueLists = std::array<ValueList, kValueListCount>;

}  // namespace orvalink
