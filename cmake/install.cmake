# What `cmake --install` puts under the prefix: the public header, the library, the programs, a CMake package
# (find_package(Stavewright 1.3) gives Stavewright::stavewright), a pkg-config file and the documentation; and
# the Debian package that CPack builds from the same rules (`make package`).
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
  # The engraving service's systemd user units, where the user manager looks for a package's units
  # (<prefix>/lib/systemd/user). The service names the program by its installed path, so it is written when
  # installing, under the prefix of that install (also one given to `cmake --install --prefix`, and CPack's).
  install(FILES ${PROJECT_SOURCE_DIR}/engrave/stavewright-engrave.socket DESTINATION lib/systemd/user)
  install(CODE "
    set(STAVEWRIGHT_ENGRAVE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/stavewright-engrave\")
    configure_file(\"${PROJECT_SOURCE_DIR}/engrave/stavewright-engrave.service.in\"
                   \"${PROJECT_BINARY_DIR}/install-units/stavewright-engrave.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\" TYPE FILE
         FILES \"${PROJECT_BINARY_DIR}/install-units/stavewright-engrave.service\")")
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

# The documentation goes where Debian keeps a package's documentation, share/doc/<package>: the guide with the
# pictures it shows (at the same relative place, so its links hold), the examples with the CMakeLists.txt and
# README that build them against the installed library, the copyright file and the changelog. The changelog is
# compressed as Debian wants it (gzip -9n: best compression, no file name or time stamp, so the same text
# always gives the same bytes); a change to it configures again.
set(STAVEWRIGHT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/stavewright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/guide.md
  ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${STAVEWRIGHT_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/pictures DESTINATION ${STAVEWRIGHT_DOC_DIR}
  FILES_MATCHING PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${STAVEWRIGHT_DOC_DIR}/examples
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.py" PATTERN "*.ipynb" PATTERN "CMakeLists.txt" PATTERN "README.md")
find_program(STAVEWRIGHT_GZIP gzip REQUIRED)
execute_process(COMMAND ${STAVEWRIGHT_GZIP} -9n -c ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${STAVEWRIGHT_DOC_DIR})

set(CPACK_PACKAGE_NAME stavewright)
set(CPACK_PACKAGE_VENDOR "Stavewright")
# The project has no address that takes mail yet: example.org is reserved for examples, and Debian's tools
# want a real domain (lintian refuses localhost). cmake/debian/changelog and copyright name the same.
set(CPACK_PACKAGE_CONTACT "Stavewright developers <stavewright@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++20 library that writes LilyPond scores from plain calls, and five programs")
# The package's long description below the summary, one line of the control file per line here (Debian's
# tools want them under 80 columns).
set(CPACK_PACKAGE_DESCRIPTION "\
A program describes a piece of music as a sequence of calls (header, staves,
notes, chords, markings, footer); every call writes LilyPond source into one
score file and echoes it on the console, and the footer has LilyPond engrave
the file into a PDF and a MIDI file.

This package holds the library with its header, CMake package and
pkg-config file; the Python module stavewright for Debian's python3, where
it was built; stavewright-engrave, the batch engraver and engraving service
(with its systemd user units), which engraves many score files with LilyPond
started once; the programs stavewright-counterpoint_score and
stavewright-palmcanon_score (a first-species counterpoint and a clapping
phase piece, engraved), stavewright-counterpoint, stavewright-palmcanon and
stavewright-distribution; and the README, the guide and the examples (C++
and Python, a Dask corpus among them) in /usr/share/doc/stavewright.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The footer engraves with LilyPond; the C library and C++ runtime come from the shared-library scan.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lilypond")
# FooterOptions::audio renders with FluidSynth: a static library needs it to link, and the audio wants
# Debian's General MIDI SoundFont.
if(FLUIDSYNTH_FOUND)
  if(NOT BUILD_SHARED_LIBS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libfluidsynth-dev")
  endif()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm")
endif()
# The Python module is built for one Python release, the one the build found.
if(STAVEWRIGHT_PYTHON_BUILT)
  math(EXPR python_next_minor "${Python_VERSION_MINOR} + 1")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}),"
         " python3 (<< ${Python_VERSION_MAJOR}.${python_next_minor})")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs go into the package without their debug information, as Debian wants; the build tree and
# `cmake --install` keep it.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
