velmora_add_qtest(tst_home SOURCES views/tst_home.cpp views/sign_in_server.h LIBS velmora_views)
velmora_add_qtest(tst_auth_method SOURCES views/tst_auth_method.cpp LIBS velmora_views)
