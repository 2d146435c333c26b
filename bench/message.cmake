# Parse benchmark: the same extraction over the real-world corpus by our message model, by GMime 3
# and by mimetic, each a program of its own. bench/parse-bench.sh runs them side by side.

find_package(PkgConfig REQUIRED)
pkg_check_modules(VQ_GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
find_library(VQ_MIMETIC_LIBRARY mimetic REQUIRED)

add_library(vq_parse_harness STATIC parse_harness.cpp)
target_compile_definitions(vq_parse_harness PRIVATE VQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(vq_parse_harness PUBLIC vq_corpus_set)

add_executable(parse_bench_vq parse_vq.cpp)
target_link_libraries(parse_bench_vq PRIVATE vq_parse_harness vq_message)

add_executable(parse_bench_gmime parse_gmime.cpp)
target_link_libraries(parse_bench_gmime PRIVATE vq_parse_harness PkgConfig::VQ_GMIME)

add_executable(parse_bench_mimetic parse_mimetic.cpp)
target_link_libraries(parse_bench_mimetic PRIVATE vq_parse_harness ${VQ_MIMETIC_LIBRARY})
# mimetic's headers are not clean under our warnings.
target_compile_options(parse_bench_mimetic PRIVATE -w)
