/*
 * Translates an errno-based error code into the platform's file error number, grouping related
 * errno values and sending anything unlisted to the other error.
 */
#include "plugins/files/VNLFileError.hpp"

#include <cerrno>

namespace varnel {

VNLPlatformFileError platformFileError(const std::error_code& error)
{
    // Other categories may reuse these numbers with unrelated meanings, so they are not read as
    // errno values.
    if (error.category() != std::system_category() && error.category() != std::generic_category())
        return VNLPlatformFileOtherError;
    switch (error.value()) {
    case ENOENT:
        return VNLPlatformFileNoSuchFileError;
    case EIO:
        return VNLPlatformFileReadUnknownError;
    case EFBIG:
    case EOVERFLOW:
    case ENOMEM:
        return VNLPlatformFileReadTooLargeError;
    case EACCES:
    case EPERM:
    case EROFS:
        return VNLPlatformFileWriteNoPermissionError;
    case ENOSPC:
    case EDQUOT:
        return VNLPlatformFileWriteOutOfSpaceError;
    default:
        return VNLPlatformFileOtherError;
    }
}

} // namespace varnel
