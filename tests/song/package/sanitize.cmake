# The stem streamer's lock-free reads under ThreadSanitizer.
tavro_add_sanitized_test(package_tsan SANITIZER thread TARGET tavro_package_tests FILTER StemStreamerConcurrency.*)

# Damaged archives and names that are not UTF-8 under AddressSanitizer.
tavro_add_sanitized_test(package_asan SANITIZER address TARGET tavro_package_tests FILTER '*DamagedPackage*')
