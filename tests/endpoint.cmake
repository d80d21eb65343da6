velmora_add_qtest(tst_logger SOURCES services/tst_logger.cpp LIBS velmora_endpoint)
velmora_add_qtest(tst_web_server SOURCES services/tst_web_server.cpp
                  LIBS velmora_endpoint Qt6::Network LABELS endpoint)
velmora_add_qtest(tst_http_connection SOURCES services/tst_http_connection.cpp
                  LIBS velmora_endpoint LABELS endpoint)
