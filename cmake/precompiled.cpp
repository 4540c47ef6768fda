// The translation unit that builds the shared precompiled header; see
// tarsenn_add_precompiled_header_target in TarsennHelpers.cmake.
