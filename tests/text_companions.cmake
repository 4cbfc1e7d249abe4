# The text companions palmcanon and distribution: their logic in-process, and the built programs with piped input.

add_executable(palmcanon_test ${CMAKE_CURRENT_LIST_DIR}/palmcanon_test.cpp)
target_link_libraries(palmcanon_test PRIVATE palmcanon_text test_support GTest::gtest_main stavewright_warnings)
target_compile_definitions(palmcanon_test PRIVATE PALMCANON_PATH="$<TARGET_FILE:palmcanon>")
add_dependencies(palmcanon_test palmcanon)
gtest_discover_tests(palmcanon_test)

add_executable(distribution_test ${CMAKE_CURRENT_LIST_DIR}/distribution_test.cpp)
target_link_libraries(distribution_test PRIVATE distribution_sampling test_support GTest::gtest_main
                      stavewright_warnings)
target_compile_definitions(distribution_test PRIVATE DISTRIBUTION_PATH="$<TARGET_FILE:distribution>")
add_dependencies(distribution_test distribution)
gtest_discover_tests(distribution_test)
