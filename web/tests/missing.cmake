# A browser test whose tools were not found when the build was configured.
message(FATAL_ERROR "browser tests: missing ${MISSING}; scripts/install-deps.sh installs them")
