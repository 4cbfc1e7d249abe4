add_executable(bench_score bench_score.cpp)
target_link_libraries(bench_score PRIVATE Stavewright::stavewright benchmark::benchmark stavewright_warnings)
