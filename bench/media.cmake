# Page images and audio: bare LilyPond against the footer's pages, and FluidSynth rendering the counterpoint
# demo against its playing time.
if(TARGET counterpoint_score AND TARGET engrave)
  add_executable(bench_media ${CMAKE_CURRENT_LIST_DIR}/bench_media.cpp)
  target_link_libraries(bench_media PRIVATE stavewright_engraving stavewright benchmark::benchmark stavewright_warnings)
  target_compile_definitions(bench_media PRIVATE COUNTERPOINT_SCORE_PATH="$<TARGET_FILE:counterpoint_score>"
                                                 ENGRAVER_PATH="$<TARGET_FILE:engrave>")
  add_dependencies(bench_media counterpoint_score engrave)
endif()
