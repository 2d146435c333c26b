/*
 * Checks VqBlockPool from two sides. Whole message trees are built on one short-lived thread and
 * destroyed on another, then a fresh parse on the main thread must read correct data. Raw Allocate
 * and Free are used on assorted sizes, and every block is filled to its full length. Freeing null
 * with a size must be accepted.
 */
#include "message/VqBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "message/VqHeaders.h"
#include "message/VqMailboxList.h"
#include "message/VqMessage.h"
#include "message/VqStamp.h"
#include "message/VqString.h"

namespace {

// Three header fields, one folded Received, an encoded Subject and a body. The checks read the
// From local part and the Received for-clause.
const char kText[] =
    "Received: from a.example by b.example\r\n\twith SMTP id 1 for <x@b.example>; Fri, 1 Mar 2002 "
    "10:00:00 +0100\r\nFrom: Ann <ann@a.example>\r\nSubject: pooled =?UTF-8?B?w6k=?= "
    "text\r\n\r\nbody\r\n";

// Message trees parsed on one thread and deleted on another, while threads come and go: every
// block must come back intact whichever thread's free list it passed through.
TEST(VqBlockPool, TreesBuiltAndFreedOnDifferentThreadsStayIntact) {
    // Twenty rounds start and end threads repeatedly between allocating blocks and freeing them.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<VqMessage>> built;
        std::thread builder([&built] {
            for (int i = 0; i < 50; ++i) {
                auto message = std::make_unique<VqMessage>(VqString(kText), nullptr);
                message->Parse();
                built.push_back(std::move(message));
            }
        });
        builder.join();
        std::thread freer([&built] { built.clear(); });
        freer.join();
        // Both worker threads have exited by now, so this parse uses blocks only after they passed
        // through other threads.
        VqMessage message(VqString(kText), nullptr);
        message.Parse();
        ASSERT_EQ(message.Headers().NumFields(), 3);
        EXPECT_EQ(message.Headers().From().MailboxAt(0).LocalPart(), "ann");
        EXPECT_EQ(message.Headers().ReceivedAt(1).For(), "<x@b.example>");
    }
}

TEST(VqBlockPool, BlocksOfEverySizeAreUsable) {
    // Sizes lie on either side of 16 and 512. Each block is filled completely, so a block shorter
    // than requested would overwrite memory.
    for (std::size_t size : {1u, 16u, 17u, 100u, 512u, 513u, 4096u}) {
        void* first = VqBlockPool::Allocate(size);
        ASSERT_NE(first, nullptr) << size;
        std::memset(first, 0xAB, size);
        VqBlockPool::Free(first, size);
        void* second = VqBlockPool::Allocate(size);
        ASSERT_NE(second, nullptr) << size;
        std::memset(second, 0xCD, size);
        VqBlockPool::Free(second, size);
    }
    VqBlockPool::Free(nullptr, 16);
}

}  // namespace
