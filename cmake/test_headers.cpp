// The source of the target that precompiles the test framework's headers
// (kova_add_test_headers); it holds no test of its own.
