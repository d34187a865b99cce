# The value-list helpers the element objects share: emptying the lists and
# choosing the record an element or its row cursor addresses.
add_library(provider_value_helpers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/row_cursor.h
  ${CMAKE_CURRENT_LIST_DIR}/value_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/value_helpers.h)
target_include_directories(provider_value_helpers PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(provider_value_helpers PUBLIC provider_value_text provider_schema platform)

if(ORVALINK_BUILD_TESTS)
  orvalink_add_test(value_helpers_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/value_helpers_test.cpp
    LIBRARIES provider_value_helpers)
endif()
