#include "presentation/upload_tick_adapter.hpp"

namespace zbl {

UploadTickView upload_tick_view(const TickOutcome& outcome) {
    UploadTickView view;
    view.source = outcome.source;
    view.warning_count = outcome.warnings.size();
    if (outcome.result) {
        const PushResult& result = *outcome.result;
        UploadPushView push;
        push.ok = result.ok;
        push.skipped = result.skipped;
        push.reason = result.reason;
        push.error = result.error;
        // The preview reads the body as JSON; it shares the sync's body, which builds it once.
        if (result.payload) push.payload = std::shared_ptr<const Json>(result.payload, &result.payload->json());
        push.fingerprint = result.fingerprint;
        push.changed = result.changed;
        push.simulated = result.simulated;
        view.push = std::move(push);
    }
    return view;
}

}  // namespace zbl
