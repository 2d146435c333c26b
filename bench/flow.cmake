# Mail-flow benchmark: one download pass and one upload pass moving many messages from a private
# Dovecot to smtp-sink on loopback, beside fetchmail doing the same job. bench/flow-bench.sh runs
# it.
add_executable(flow_bench flow_bench.cpp)
target_link_libraries(flow_bench PRIVATE vq_engine vq_peerfixtures vq_test_doubles)
