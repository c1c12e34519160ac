# The stem streamer's lock-free reads under ThreadSanitizer.
tavro_add_sanitized_test(package_tsan SANITIZER thread TARGET tavro_package_tests FILTER StemStreamerConcurrency.*)
