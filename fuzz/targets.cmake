# SPDX-License-Identifier: MIT
# The fuzz targets: fuzz/<name>_fuzz.cpp, seeds in fuzz/corpus/<name>/.
set(PEXOM_FUZZ_TARGETS
    url_authority
    request_head
    client_head
    response_head
    chunked_body
    gzip_body
    deflate_body
    brotli_body
    zstd_body
    scanner
    cache_naming
    http_dates
    url_lists
    settings_values
    text_helpers
    connect_target
    client_hello)
