# 100 generated scores through stavewright-engrave -j 2 against 100 bare LilyPond runs, one after another and
# two at a time, in one run. The generator of the tests makes the scores.
if(TARGET engrave)
  add_executable(bench_batch bench_batch.cpp ${PROJECT_SOURCE_DIR}/tests/generator/call_generator.cpp)
  target_include_directories(bench_batch PRIVATE ${PROJECT_SOURCE_DIR}/tests/generator)
  target_link_libraries(bench_batch PRIVATE stavewright_engraving stavewright benchmark::benchmark stavewright_warnings)
  target_compile_definitions(bench_batch PRIVATE BATCH_ENGRAVER_PATH="$<TARGET_FILE:engrave>")
  add_dependencies(bench_batch engrave)
endif()
