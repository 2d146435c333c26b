# The protocol clients' reply-line reader and dot-stuffing transforms fed arbitrary bytes.
vq_add_fuzzer(fuzz_reply_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_reply_reader.cpp LIBS vq_protocol)
