// ds stacks, queues and priority queues: their built-ins, the queue's compaction, the selection rule
// of the priority queue among ties, copies, and the messages of misuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds_stack_queue.h"
#include "support/ds_fixture.h"

namespace ds_stack_queue_priority_test {

using DsSmallTest = DsTest;

// The steps build on each other, so their order matters. After 1, 2 and 3 are pushed, pop gives 3
// and top shows 2 without removing it, which leaves two items. Pushing "s" makes three, and stack
// 1 receives a copy. Popping "s" from the copy leaves stack 0 at three, and clearing stack 0
// leaves the copy at two.
TEST_F(DsSmallTest, Stack)
{
    Call("ds_stack_create");
    Call("ds_stack_create");
    RunSteps({
        {"ds_stack_empty", {N(0)}, "1"},
        {"ds_stack_pop", {N(0)}, "undefined"},
        {"ds_stack_top", {N(0)}, "undefined"},
        {"ds_stack_push", {N(0), N(1), N(2), N(3)}, "undefined"},
        {"ds_stack_pop", {N(0)}, "3"},
        {"ds_stack_top", {N(0)}, "2"},
        {"ds_stack_size", {N(0)}, "2"},
        {"ds_stack_push", {N(0), T("s")}, "undefined"},
        {"ds_stack_copy", {N(1), N(0)}, "undefined"},
        {"ds_stack_pop", {N(1)}, "\"s\""},
        {"ds_stack_size", {N(0)}, "3"},
        {"ds_stack_clear", {N(0)}, "undefined"},
        {"ds_stack_empty", {N(0)}, "1"},
        {"ds_stack_size", {N(1)}, "2"},
    });
    // Pop and top on an empty stack answer undefined without reporting anything.
    EXPECT_EQ(errors.Take(), "");
    // Stack 1 exists, but a push without a value still gives the message about a missing index.
    // Enqueue differs here, as the queue test shows.
    Call("ds_stack_push", {N(1)});
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
    Call("ds_stack_destroy", {N(1)});
    // Take also empties the collected text, so this sees only what the first destroy reported.
    EXPECT_EQ(errors.Take(), "");
    Call("ds_stack_destroy", {N(1)});  // unlike lists, a destroyed index reports
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
}

// Items leave in the order they came: of a, b and c, dequeue gives a. The copy then holds b and c.
// Taking b from it leaves b at the head of queue 0, and clearing queue 0 leaves c in the copy.
TEST_F(DsSmallTest, Queue)
{
    Call("ds_queue_create");
    Call("ds_queue_create");
    RunSteps({
        {"ds_queue_dequeue", {N(0)}, "undefined"},
        {"ds_queue_head", {N(0)}, "undefined"},
        {"ds_queue_enqueue", {N(0)}, "undefined"},
        {"ds_queue_enqueue", {N(0), T("a"), T("b"), T("c")}, "undefined"},
        {"ds_queue_head", {N(0)}, "\"a\""},
        {"ds_queue_tail", {N(0)}, "\"c\""},
        {"ds_queue_dequeue", {N(0)}, "\"a\""},
        {"ds_queue_size", {N(0)}, "2"},
        {"ds_queue_copy", {N(1), N(0)}, "undefined"},
        {"ds_queue_dequeue", {N(1)}, "\"b\""},
        {"ds_queue_head", {N(0)}, "\"b\""},
        {"ds_queue_clear", {N(0)}, "undefined"},
        {"ds_queue_empty", {N(0)}, "1"},
        {"ds_queue_empty", {N(1)}, "0"},
    });
    EXPECT_EQ(errors.Take(), "");  // enqueue with only the index says nothing
    Call("ds_queue_destroy", {N(0)});
    Call("ds_queue_destroy", {N(0)});
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
}

// Dequeue only advances the head until the head is above 16 and also above half the tail. With 40
// items, a head of 20 is not above 40 / 2, so nothing moves. The 21st dequeue makes it 21, and the
// remaining 40 - 21 = 19 items move to the front.
TEST_F(DsSmallTest, QueueCompactsOncePastSixteenAndHalfTheTail)
{
    Call("ds_queue_create");
    for (int i = 0; i < 40; ++i) Call("ds_queue_enqueue", {N(0), N(i)});
    // The pointer is kept for the whole test, which is possible because queue 0 is not destroyed
    // in it.
    const CDS_Queue* q = g_DS.queues.Find(0);
    EXPECT_EQ(q->SlotCount(), 48);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Say("ds_queue_dequeue", {N(0)}), std::to_string(i));
    EXPECT_EQ(q->HeadIndex(), 20);
    EXPECT_EQ(q->TailIndex(), 40);
    EXPECT_EQ(Say("ds_queue_dequeue", {N(0)}), "20");
    EXPECT_EQ(q->HeadIndex(), 0);
    EXPECT_EQ(q->TailIndex(), 19);
    EXPECT_EQ(Say("ds_queue_size", {N(0)}), "19");
    // The items left are 21 to 39, still in order after the move.
    EXPECT_EQ(Say("ds_queue_head", {N(0)}), "21");
    EXPECT_EQ(Say("ds_queue_tail", {N(0)}), "39");
    // Filled and emptied in turn, the storage stays bounded.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 30; ++i) Call("ds_queue_enqueue", {N(0), T("x")});
        for (int i = 0; i < 30; ++i) Call("ds_queue_dequeue", {N(0)});
    }
    // The 50 rounds enqueue 1500 items but hold at most 19 + 30 = 49 at once. Without compaction
    // the tail would pass 1500, so this bound shows that slots are used again.
    EXPECT_LE(q->SlotCount(), 96);
    EXPECT_EQ(Say("ds_queue_size", {N(0)}), "19");
}

// The priorities of a and b differ by 1e-9 and count as equal when compared, yet b's is given back
// exactly as stored. In the second run the entries are a, b, c with equal priority. Deleting a
// moves c into its place, giving c, b, so c goes next and b last.
TEST_F(DsSmallTest, Priority)
{
    Call("ds_priority_create");
    Call("ds_priority_create");
    RunSteps({
        {"ds_priority_delete_max", {N(0)}, "0"},
        {"ds_priority_find_max", {N(0)}, "undefined"},
        {"ds_priority_add", {N(0), T("a"), N(1)}, "undefined"},
        {"ds_priority_add", {N(0), T("b"), N(1.000000001)}, "undefined"},
        {"ds_priority_add", {N(0), T("c"), N(0.5)}, "undefined"},
        {"ds_priority_find_max", {N(0)}, "\"a\""},  // the two highest compare equal: the first wins
        {"ds_priority_find_min", {N(0)}, "\"c\""},
        {"ds_priority_find_priority", {N(0), T("b")}, "1.000000001"},
        {"ds_priority_find_priority", {N(0), T("z")}, "undefined"},
        {"ds_priority_change_priority", {N(0), T("z"), N(9)}, "undefined"},
        {"ds_priority_change_priority", {N(0), T("c"), N(9)}, "undefined"},
        {"ds_priority_find_max", {N(0)}, "\"c\""},
        {"ds_priority_copy", {N(1), N(0)}, "undefined"},
        {"ds_priority_delete_value", {N(0), T("c")}, "undefined"},
        {"ds_priority_size", {N(0)}, "2"},
        {"ds_priority_size", {N(1)}, "3"},
        {"ds_priority_delete_max", {N(1)}, "\"c\""},
        {"ds_priority_clear", {N(0)}, "undefined"},
        {"ds_priority_empty", {N(0)}, "1"},
    });
    // Removal moves the last entry into the gap, which changes the winner among later ties.
    RunSteps({
        {"ds_priority_add", {N(0), T("a"), N(1)}, "undefined"},
        {"ds_priority_add", {N(0), T("b"), N(1)}, "undefined"},
        {"ds_priority_add", {N(0), T("c"), N(1)}, "undefined"},
        {"ds_priority_delete_min", {N(0)}, "\"a\""},
        {"ds_priority_delete_min", {N(0)}, "\"c\""},
        {"ds_priority_delete_min", {N(0)}, "\"b\""},
        {"ds_priority_delete_min", {N(0)}, "0"},
    });
    // Asking an empty queue, or naming a value it does not hold, is answered without a report.
    // Deleting from an empty queue gives 0, while finding in one gives undefined.
    EXPECT_EQ(errors.Take(), "");
    Call("ds_priority_destroy", {N(1)});
    // The first destroy frees index 1, so only this second one reports.
    Call("ds_priority_destroy", {N(1)});
    EXPECT_NE(errors.Take().find("Data structure with index does not exist."), std::string::npos);
}

}  // namespace ds_stack_queue_priority_test
