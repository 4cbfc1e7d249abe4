# The engraving service (stavewright-engrave --serve) with the real LilyPond and the footer that hands it its
# scores; each test starts its own service under an XDG_RUNTIME_DIR of its own.
if(TARGET engrave)
  add_executable(engraving_service_test ${CMAKE_CURRENT_LIST_DIR}/engraving_service_test.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/library_fixture.cpp)
  target_link_libraries(engraving_service_test
    PRIVATE stavewright_internal test_support GTest::gtest_main stavewright_warnings)
  target_compile_definitions(engraving_service_test PRIVATE ENGRAVER_PATH="$<TARGET_FILE:engrave>")
  add_dependencies(engraving_service_test engrave)
  gtest_discover_tests(engraving_service_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endif()
