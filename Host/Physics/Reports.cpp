// The reports of a step: contact pairs under their headers and trigger pairs, built at the
// end of the step in the creation order of the shapes, the pairs a leaving shape ends, and
// their delivery to the event callback on the thread that fetches the results.
#include <algorithm>
#include "Host/Physics/Step.h"

namespace host::physics
{
using namespace stepping;

void StepState::buildReports()
{
    headers.clear();
    contactPairs.clear();
    contactPoints.clear();
    triggerPairs.clear();
    struct Entry
    {
        uint64_t key;
        PxShape* shape[2];
        PxRigidActor* actor[2];
        uint32_t pairFlags;
        uint16_t headerFlags;
        uint32_t events;
        const Pair* pair;
        bool trigger, triggerFirst;
    };
    KitVector<Entry> entries;
    for (const PendingRemoval& r : removals)
        entries.push_back({r.key, {r.shape[0], r.shape[1]}, {r.actor[0], r.actor[1]}, r.flags, r.headerFlags, PairFlag_NotifyTouchLost, nullptr, r.trigger, r.triggerFirst});
    removals.clear();
    for (Pair* p : active)
    {
        bool touching = p->touching || p->ccdHit;
        uint32_t events = 0;
        if (touching && !p->wasTouching)
            events |= PairFlag_NotifyTouchFound;
        if (touching && p->wasTouching && !p->trigger)
            events |= PairFlag_NotifyTouchPersists;
        if (!touching && p->wasTouching)
            events |= PairFlag_NotifyTouchLost;
        if (p->sweptThrough)
            events |= PairFlag_NotifyTouchFound | PairFlag_NotifyTouchLost;
        if (!events)
            continue;
        entries.push_back({PairKey(p->shape[0], p->shape[1]), {p->shape[0], p->shape[1]}, {p->actor[0], p->actor[1]}, p->flags, 0, events, p, p->trigger, p->trigger && (p->shape[0]->getFlags() & ShapeFlag_TriggerShape)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
    struct Span
    {
        size_t pointBegin;
    };
    KitVector<Span> spans;
    for (const Entry& e : entries)
    {
        uint32_t flags = e.pairFlags;
        if (e.trigger)
        {
            // The trigger side first.
            bool swap = !e.triggerFirst;
            uint8_t removed = uint8_t(e.headerFlags & 3);
            for (uint32_t status : {uint32_t(PairFlag_NotifyTouchFound), uint32_t(PairFlag_NotifyTouchLost)})
                if ((e.events & status) && (flags & status))
                {
                    PxTriggerPair t;
                    int ti = swap ? 1 : 0;
                    t.triggerShape = e.shape[ti], t.triggerActor = e.actor[ti];
                    t.otherShape = e.shape[1 - ti], t.otherActor = e.actor[1 - ti];
                    t.status = status;
                    t.flags = uint8_t(((removed & 1) ? (ti == 0 ? TriggerPairFlag_RemovedShapeTrigger : TriggerPairFlag_RemovedShapeOther) : 0) | ((removed & 2) ? (ti == 1 ? TriggerPairFlag_RemovedShapeTrigger : TriggerPairFlag_RemovedShapeOther) : 0));
                    triggerPairs.push_back(t);
                }
            continue;
        }
        uint32_t events = e.events & flags & (PairFlag_NotifyTouchFound | PairFlag_NotifyTouchPersists | PairFlag_NotifyTouchLost);
        if (!events)
            continue;
        PxContactPair cp;
        cp.shapes[0] = e.shape[0], cp.shapes[1] = e.shape[1];
        cp.events = events;
        cp.flags = uint16_t(e.headerFlags & 3);
        size_t begin = contactPoints.size();
        if (e.pair && (flags & PairFlag_NotifyContactPoints) && e.pair->touching)
        {
            cp.flags |= ContactPairFlag_HasImpulses;
            const Pair& p = *e.pair;
            for (uint32_t i = 0; i < p.count; ++i)
            {
                const ManifoldPoint& m = p.points[i];
                PxContactPairPoint pt;
                pt.position = m.position, pt.separation = m.separation, pt.normal = m.normal;
                pt.internalFaceIndex0 = m.face0, pt.internalFaceIndex1 = m.face1;
                pt.impulse = m.normal * m.normalImpulse + m.frictionImpulse + p.patchImpulse / float(p.count);
                contactPoints.push_back(pt);
            }
        }
        cp.contactCount = uint32_t(contactPoints.size() - begin);
        spans.push_back({begin});
        // One header per run of pairs between the same two actors.
        bool sameActors = !headers.empty() && headers.back().actors[0] == e.actor[0] && headers.back().actors[1] == e.actor[1];
        if (!sameActors)
        {
            PxContactPairHeader hd;
            hd.actors[0] = e.actor[0], hd.actors[1] = e.actor[1];
            hd.flags = uint16_t(e.pair ? 0 : (e.headerFlags >> 2));
            hd.nbPairs = 0;
            hd.pairs = reinterpret_cast<const PxContactPair*>(contactPairs.size());
            headers.push_back(hd);
        }
        ++headers.back().nbPairs;
        contactPairs.push_back(cp);
    }
    for (size_t i = 0; i < contactPairs.size(); ++i)
        contactPairs[i].points = contactPairs[i].contactCount ? contactPoints.data() + spans[i].pointBegin : nullptr;
    for (PxContactPairHeader& hd : headers)
        hd.pairs = contactPairs.data() + reinterpret_cast<size_t>(hd.pairs);
}

void StepState::forgetShape(PxShape& shape, bool wake, bool actorRemoved)
{
    for (auto it = pairs.begin(); it != pairs.end();)
    {
        Pair& p = it->second;
        int side = p.shape[0] == &shape ? 0 : p.shape[1] == &shape ? 1
                                                                   : -1;
        if (side < 0)
        {
            ++it;
            continue;
        }
        if (!p.dropped && p.touching)
        {
            // Header flags ride above the two shape bits until the report is built.
            uint16_t removed = uint16_t(1u << side);
            uint16_t header = uint16_t(removed | (actorRemoved ? removed << 2 : 0));
            // A pair already reported removed for its other side keeps both marks.
            auto same = std::find_if(removals.begin(), removals.end(), [&](const PendingRemoval& r) { return r.key == it->first; });
            if (same != removals.end())
                same->headerFlags |= header;
            else
                removals.push_back({it->first, {p.shape[0], p.shape[1]}, {p.actor[0], p.actor[1]}, p.flags, p.trigger, p.trigger && (p.shape[0]->getFlags() & ShapeFlag_TriggerShape), header});
            if (wake)
                wakeBody(p.actor[1 - side]);
        }
        it = pairs.erase(it);
    }
}

bool PxScene::fetchResults(bool block, uint32_t* errorState)
{
    if (errorState)
        *errorState = 0;
    if (!m_Simulating)
        return false;
    if (!checkResults(block))
        return false;
    m_Simulating = false;
    StepState& s = *m_Step;
    if (m_EventCallback)
    {
        if (!s.woken.empty())
            m_EventCallback->onWake(s.woken.data(), uint32_t(s.woken.size()));
        if (!s.slept.empty())
            m_EventCallback->onSleep(s.slept.data(), uint32_t(s.slept.size()));
        for (const PxContactPairHeader& h : s.headers)
            m_EventCallback->onContact(h, h.pairs, h.nbPairs);
        if (!s.triggerPairs.empty())
            m_EventCallback->onTrigger(s.triggerPairs.data(), uint32_t(s.triggerPairs.size()));
    }
    s.woken.clear();
    s.slept.clear();
    s.headers.clear();
    s.triggerPairs.clear();
    return true;
}

uint32_t PxContactPair::extractContacts(PxContactPairPoint* out, uint32_t capacity) const
{
    uint32_t n = std::min(capacity, contactCount);
    for (uint32_t i = 0; i < n; ++i)
    {
        out[i] = points[i];
        if (!(flags & ContactPairFlag_HasImpulses))
            out[i].impulse = {};
    }
    return n;
}
} // namespace host::physics
