// Stand-in for the update request until the HTTPS client is built: every check fails at once.

#include "qz/editor_app/update_request.h"

namespace qz::editor_app {

Result<UpdateInfo> check_for_updates(std::string_view, const std::atomic<bool>&) {
    return fail("update request not available in this build");
}

}  // namespace qz::editor_app
