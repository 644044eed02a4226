// Builds the header image the test executables share; nothing of its own.
