// Reference counts, serial numbers and the release pools that give autoreleased references back
// at the end of a frame.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"

namespace engine {
namespace {

// Records its destruction; optionally autoreleases another object while being destroyed.
class Tracked : public Ref {
public:
    Tracked(std::vector<std::string>* log, std::string name, Tracked* handOff = nullptr)
        : log_(log), name_(std::move(name)), handOff_(handOff) {}
    ~Tracked() override {
        log_->push_back(name_);
        if (handOff_) handOff_->autorelease();
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
    Tracked* handOff_;
};

class ReleasePoolTest : public ::testing::Test {
protected:
    void TearDown() override { ReleasePoolStack::destroyInstance(); }
    ReleasePool* pool() { return ReleasePoolStack::instance()->getCurrentPool(); }
    std::vector<std::string> destroyed;
};

TEST_F(ReleasePoolTest, CountsAndSerialNumbers) {
    auto* a = new Tracked(&destroyed, "a");
    auto* b = new Tracked(&destroyed, "b");
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getSerialNumber(), a->getSerialNumber() + 1);
    a->retain();
    EXPECT_EQ(a->getReferenceCount(), 2u);
    a->release();
    EXPECT_TRUE(destroyed.empty());
    a->release();
    b->release();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ReleasePoolTest, BasePoolIsCreatedOnFirstUse) {
    ReleasePoolStack* stack = ReleasePoolStack::instance();
    EXPECT_EQ(stack->getPoolCount(), 1u);
    EXPECT_EQ(stack->getCurrentPool()->getName(), "engine autorelease pool");
}

TEST_F(ReleasePoolTest, ClearReleasesOncePerAutoreleaseInOrder) {
    // Created (count 1, in the pool), retained by an owner, autoreleased a second time: the
    // clear gives back both pool references and the object goes.
    auto* twice = new Tracked(&destroyed, "twice");
    twice->autorelease();
    twice->retain();
    twice->autorelease();
    auto* kept = new Tracked(&destroyed, "kept");
    kept->autorelease();
    kept->retain();
    auto* plain = new Tracked(&destroyed, "plain");
    plain->autorelease();
    EXPECT_EQ(pool()->size(), 4u);
    EXPECT_TRUE(ReleasePoolStack::instance()->isObjectInPools(kept));

    pool()->clear();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"twice", "plain"}));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(pool()->size(), 0u);
    EXPECT_FALSE(ReleasePoolStack::instance()->isObjectInPools(kept));
    kept->release();
}

TEST_F(ReleasePoolTest, ObjectsAutoreleasedDuringAClearWaitForTheNextOne) {
    auto* late = new Tracked(&destroyed, "late");
    auto* first = new Tracked(&destroyed, "first", late);
    first->autorelease();
    pool()->clear();
    EXPECT_EQ(destroyed, std::vector<std::string>{"first"});
    EXPECT_EQ(pool()->size(), 1u);
    pool()->clear();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"first", "late"}));
}

TEST_F(ReleasePoolTest, DestroyingTheStackEmptiesPoolsFromTheTopDown) {
    auto* base = new Tracked(&destroyed, "base");
    base->autorelease();
    auto* inner = new ReleasePool("inner");
    EXPECT_EQ(ReleasePoolStack::instance()->getCurrentPool(), inner);
    auto* late = new Tracked(&destroyed, "late");
    auto* top = new Tracked(&destroyed, "top", late);
    top->autorelease();
    ReleasePoolStack::destroyInstance();
    // "late" was autoreleased into the inner pool while it was being destroyed; it is not lost.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"top", "late", "base"}));
}

}  // namespace
}  // namespace engine
