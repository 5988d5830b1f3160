#pragma once

#include <system_error>

namespace varnel {

// The numeric codes a file action answers the page with.
enum VNLFileError : int {
    VNLFileNotFoundError = 1,
    VNLFileSecurityError = 2,
    VNLFileAbortError = 3,
    VNLFileNotReadableError = 4,
    VNLFileEncodingError = 5,
    VNLFileNoModificationAllowedError = 6,
    VNLFileSyntaxError = 8,
    VNLFileInvalidModificationError = 9,
    VNLFileQuotaExceededError = 10,
    VNLFileTypeMismatchError = 11,
    VNLFilePathExistsError = 12,
};

// The platform's file error numbers, which the actions translate into file error codes.
enum VNLPlatformFileError : int {
    VNLPlatformFileOtherError = 0,
    VNLPlatformFileNoSuchFileError = 4,
    VNLPlatformFileReadUnknownError = 256,
    VNLPlatformFileReadTooLargeError = 263,
    VNLPlatformFileWriteNoPermissionError = 513,
    VNLPlatformFileWriteOutOfSpaceError = 640,
};

// Maps an operating system error (errno) to the platform's file error number.
VNLPlatformFileError platformFileError(const std::error_code& error);

} // namespace varnel
