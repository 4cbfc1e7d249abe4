# The installed library from the outside: a consumer project built against a fresh install prefix through the
# CMake package and through pkg-config, with this build's static library and with a shared build of the library
# alone. The sanitized build is left out: its library needs the sanitizer runtime, which an ordinary consumer
# does not link.
if(NOT STAVEWRIGHT_SANITIZE)
  add_test(NAME consumer
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/consumer/consumer_test.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/consumer_work)
  add_test(NAME consumer_shared_library
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/consumer/consumer_test.sh ${CMAKE_COMMAND} shared
            ${CMAKE_CURRENT_BINARY_DIR}/consumer_shared_work)
  set_tests_properties(consumer consumer_shared_library PROPERTIES TIMEOUT 600)
endif()

# The Debian package that `make package` builds holds every installed file, depends on lilypond, carries its
# documentation where Debian keeps it and passes lintian without an error. Without lintian the test is skipped
# (failed under CI=true).
if(NOT STAVEWRIGHT_SANITIZE)
  add_test(NAME debian_package
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package/package_test.sh ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND}
            ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package_work)
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77)
  # Both this test and the consumer test install the build tree, which writes its install manifest there.
  set_tests_properties(debian_package consumer PROPERTIES TIMEOUT 600 RESOURCE_LOCK stavewright_install_manifest)
endif()
