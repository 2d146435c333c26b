# Mail-flow benchmark: the gateway's whole job from a private Dovecot to smtp-sink on loopback,
# beside fetchmail (as shipped, and with TCP_NODELAY forced in by nodelay_shim) and mpop; a mailbox
# kept on the server at two sizes; one very large message. bench/flow-bench.sh runs it.
add_library(nodelay_shim MODULE nodelay_shim.c)
target_link_libraries(nodelay_shim PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(nodelay_shim PROPERTIES PREFIX "")

add_executable(flow_bench flow_bench.cpp FlowContenders.cpp)
target_link_libraries(flow_bench PRIVATE vq_engine vq_peerfixtures vq_test_doubles)
target_compile_definitions(flow_bench PRIVATE NODELAY_SHIM="$<TARGET_FILE:nodelay_shim>")
add_dependencies(flow_bench nodelay_shim)
