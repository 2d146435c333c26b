# The message model fed arbitrary bytes as whole messages.
vq_add_fuzzer(fuzz_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_message.cpp LIBS vq_message)
