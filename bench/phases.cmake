# One score's steps through the batch engraver and the engraving service, from the timings that the workers'
# LilyPond notes (STAVEWRIGHT_ENGRAVE_TIMINGS) and the clock of the benchmark's own.
if(TARGET engrave AND TARGET counterpoint_score)
  add_executable(bench_phases bench_phases.cpp)
  target_link_libraries(bench_phases PRIVATE stavewright_engraving stavewright benchmark::benchmark stavewright_warnings)
  target_compile_definitions(bench_phases PRIVATE BATCH_ENGRAVER_PATH="$<TARGET_FILE:engrave>" ENGRAVER_PATH="$<TARGET_FILE:engrave>"
                             COUNTERPOINT_SCORE_PATH="$<TARGET_FILE:counterpoint_score>")
  add_dependencies(bench_phases engrave counterpoint_score)
endif()
