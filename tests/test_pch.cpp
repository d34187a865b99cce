// The holder of the test programs' precompiled headers (orvalink_test_pch in
// cmake/OrvalinkHelpers.cmake); it runs nothing.
int main() { return 0; }
