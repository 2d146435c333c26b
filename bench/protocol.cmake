# Transfer benchmark: RETR of a 50 MB message from Dovecot over POP3 and POP3S, and SendData of the
# same message to smtp-sink, on loopback. bench/transfer-bench.sh runs it.
add_executable(transfer_bench transfer_bench.cpp)
target_link_libraries(transfer_bench PRIVATE vq_protocol vq_peerfixtures)
