# The native converter against the real convert-ly on the library's scores and on crafted texts, and the
# footer's engraving with and without it.
add_executable(native_conversion_test ${CMAKE_CURRENT_LIST_DIR}/native_conversion_test.cpp)
target_link_libraries(native_conversion_test
  PRIVATE call_generator stavewright_internal test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(native_conversion_test PRIVATE
  GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden"
  CASES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/cases")
gtest_discover_tests(native_conversion_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
