# The registry stand-in's .reg text parser (the file a user's registry
# lives in can be damaged or edited by hand). Built from the parser's source,
# reg_text.cpp, which is internal to libplatform. Seeds in corpus/reg_text/.
#   <build>/bin/reg_text_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/reg_text
if(NOT WIN32)
  orvalink_add_fuzzer(reg_text_fuzz
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/reg_text_fuzz.cpp
      ${PROJECT_SOURCE_DIR}/platform/src/reg_text.cpp
    LIBRARIES platform)
  target_include_directories(reg_text_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/platform/src)
endif()
