# node-simconnect, an independent SimConnect client, against the stand-in over TCP.
# The package is installed into the build tree on first run (skipped only when npm cannot).
add_test(NAME sim_node_conformance
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/node_conformance.sh $<TARGET_FILE:sim-standin>
                 ${PROJECT_BINARY_DIR}/node ${CMAKE_CURRENT_LIST_DIR}/node_conformance.js)
set_tests_properties(sim_node_conformance PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
