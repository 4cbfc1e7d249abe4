# The conversion of a score copy before engraving: the native converter against convert-ly.
add_executable(bench_conversion bench_conversion.cpp)
target_link_libraries(bench_conversion PRIVATE stavewright_engraving stavewright benchmark::benchmark stavewright_warnings)
target_compile_definitions(bench_conversion PRIVATE GOLDEN_DIR="${PROJECT_SOURCE_DIR}/tests/golden")
