# What `cmake --install` puts under the prefix: the public header, the library, the programs, a CMake package
# (find_package(Stavewright 1.3) gives Stavewright::stavewright) and a pkg-config file; and the Debian package
# that CPack builds from the same rules (`make package`).
include(CMakePackageConfigHelpers)

set(STAVEWRIGHT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Stavewright)

install(TARGETS stavewright EXPORT StavewrightTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/stavewright/include/stavewright DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(STAVEWRIGHT_PROGRAMS)
  install(TARGETS ${STAVEWRIGHT_PROGRAM_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(BUILD_SHARED_LIBS)
    # The programs find the shared library in the prefix's library folder wherever the prefix is.
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(${STAVEWRIGHT_PROGRAM_TARGETS} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endif()

if(TARGET engrave)
  install(TARGETS engrave RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/engrave/stavewright-engrave.scm DESTINATION ${CMAKE_INSTALL_DATADIR}/stavewright)
endif()

install(EXPORT StavewrightTargets NAMESPACE Stavewright:: DESTINATION ${STAVEWRIGHT_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/StavewrightConfig.cmake.in
  ${PROJECT_BINARY_DIR}/StavewrightConfig.cmake INSTALL_DESTINATION ${STAVEWRIGHT_CMAKE_DIR})
# Same major version: 1.3 serves a request for 1.0 to 1.3, never 2.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/StavewrightConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/StavewrightConfig.cmake ${PROJECT_BINARY_DIR}/StavewrightConfigVersion.cmake
  DESTINATION ${STAVEWRIGHT_CMAKE_DIR})

# The .pc file finds its prefix from its own place, so that it holds for any install prefix (also one given to
# `cmake --install --prefix` after configuring) and inside the Debian package.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/stavewright.pc.in ${PROJECT_BINARY_DIR}/stavewright.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stavewright.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME stavewright)
set(CPACK_PACKAGE_VENDOR "Stavewright")
set(CPACK_PACKAGE_CONTACT "Stavewright developers <stavewright@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++20 library that writes LilyPond scores from plain calls, and five programs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The footer engraves with LilyPond; the C library and C++ runtime come from the shared-library scan.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lilypond")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
