# Random but valid call sequences: a generator shared by a test and by `make generated-scores`.
add_library(call_generator STATIC
  ${CMAKE_CURRENT_LIST_DIR}/generator/call_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generator/engraving_check.cpp)
target_include_directories(call_generator PUBLIC ${CMAKE_CURRENT_LIST_DIR}/generator)
target_link_libraries(call_generator PUBLIC stavewright_internal PRIVATE test_support stavewright_warnings)

add_executable(generated_scores_test
  ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/generated_scores_test.cpp)
target_link_libraries(generated_scores_test
  PRIVATE call_generator test_support GTest::gtest_main stavewright_warnings)
gtest_discover_tests(generated_scores_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

add_executable(engrave_generated ${CMAKE_CURRENT_LIST_DIR}/generator/engrave_generated.cpp)
target_link_libraries(engrave_generated PRIVATE call_generator stavewright_warnings)
