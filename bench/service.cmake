# The counterpoint demo through the footer with the engraving service running, against the same demo without
# it and bare LilyPond on its converted copy, in one run.
if(TARGET engrave AND TARGET counterpoint_score)
  add_executable(bench_service bench_service.cpp)
  target_link_libraries(bench_service PRIVATE stavewright_engraving stavewright benchmark::benchmark stavewright_warnings)
  target_compile_definitions(bench_service PRIVATE ENGRAVER_PATH="$<TARGET_FILE:engrave>"
                             COUNTERPOINT_SCORE_PATH="$<TARGET_FILE:counterpoint_score>")
  add_dependencies(bench_service engrave counterpoint_score)
endif()
