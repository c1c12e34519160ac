# Several threads reading songs at once, under ThreadSanitizer.
tavro_add_sanitized_test(song_reader_tsan SANITIZER thread TARGET tavro_song_tests FILTER 'MidiFileReaderConcurrency.*' WITHOUT_JUCE)
