// The live upload the core owns: stopping it, and the detail its workers read.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app_fixture.hpp"

namespace zbl::test {
namespace {

using LiveUploadTest = AppFlowTest;

TEST_F(LiveUploadTest, StopStopsTheRunningControllerAndIsSafeWithoutOne) {
    // No controller has been set yet, so this first call covers stopping an empty slot.
    upload.stop();
    QueuedRunner queued;
    auto controller = std::make_unique<CsvLiveSyncController>(clock, queued, context.session().client(), 7,
                                                              upload.detail_provider(), (dir / "console").string());
    controller->start();
    // Without a running timer here, the zero count after the stop would prove nothing.
    ASSERT_GT(clock.timer_count(), 0u);
    // Ownership moves into the upload below, so the raw pointer is kept only to compare identity.
    CsvLiveSyncController* running = controller.get();
    upload.set_controller(std::move(controller));
    EXPECT_EQ(upload.controller(), running);

    upload.stop();
    EXPECT_EQ(upload.controller(), nullptr);
    EXPECT_EQ(clock.timer_count(), 0u) << "the controller's timers outlived it";
    upload.stop();
}

TEST_F(LiveUploadTest, TheDetailIsReadWholeWhileTheUiThreadReplacesIt) {
    EXPECT_EQ(upload.detail(), nullptr);
    DetailProvider provider = upload.detail_provider();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            auto detail = provider();
            // A whole detail carries the same number twice. A missing name reads as -1, which
            // matches no id from 1 to 2000 and so counts as torn.
            if (detail && detail->match.id != std::stoll(detail->match.competition_name.value_or("-1"))) ++torn;
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        MatchDetail detail;
        detail.match.id = i;
        detail.match.competition_name = std::to_string(i);
        upload.set_detail(std::make_shared<const MatchDetail>(detail));
    }
    upload.clear_detail();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // The provider was taken before any detail was set, yet it follows later changes, including
    // the clearing.
    EXPECT_EQ(provider(), nullptr);
}

}  // namespace
}  // namespace zbl::test
