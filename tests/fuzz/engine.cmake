# The engine's file loaders fed arbitrary file contents: configuration, the settings beside it, queue
# counter, duplicate and sender stores, queue pairs, and the text-mode translation under them.
vq_add_fuzzer(fuzz_engine_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_engine_files.cpp LIBS vq_engine)
