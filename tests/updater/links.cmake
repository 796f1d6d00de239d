target_link_libraries(test_updater PRIVATE mervo_updater OpenSSL::Crypto)
