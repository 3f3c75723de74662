/*
 * Writes log lines from a running scene: one component prints registered fields whose value has
 * changed, the other prints the impact messages it receives. The watcher looks its field names up
 * once, in Start, and then polls the entries it found in LateUpdate, so a later edit of its target
 * or field list has no effect. The listener is driven by the message bus, between its activation
 * and its deactivation.
 */
#include "devtools/SceneReporters.h"

#include "combat/BulletImpactFxSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "framework/MessageSystem.h"
#include "engine/data/Reflection.h"

void LogFieldChanges::Start() {
    watched_.clear();
    engine::Component* c = target.Get();
    if (!c) {
        engine::Log::Error("LogFieldChanges on \"{}\": no target to watch", gameObject().name());
        return;
    }
    const engine::TypeInfo* type = engine::TypeRegistry::Of(c);
    if (!type || !type->fromComponent) {
        engine::Log::Error("LogFieldChanges on \"{}\": the target is not a registered component", gameObject().name());
        return;
    }
    for (const std::string& name : fields) {
        Watched w;
        // The lookup also fills w.owner, the address LateUpdate later hands to write. An unknown
        // name is logged and skipped, and the other fields are still watched.
        w.info = type->FindField(name, type->fromComponent(c), &w.owner);
        if (!w.info) {
            engine::Log::Error("LogFieldChanges on \"{}\": {} has no field \"{}\"", gameObject().name(), type->name, name);
            continue;
        }
        watched_.push_back(std::move(w));
    }
    // Set last, so after an early return above LateUpdate finds no component and does nothing. It
    // also guards the raw owner pointers, which are used only while this reference still resolves.
    resolved_ = c;
}

void LogFieldChanges::LateUpdate() {
    engine::Component* c = resolved_.Get();
    if (!c) return;
    engine::WriteContext ctx;
    for (Watched& w : watched_) {
        scratch_ = nullptr;
        w.info->write(w.owner, scratch_, ctx);
        // The seen flag forces the first line: a field whose JSON is null would otherwise equal
        // the fresh `last` and go unreported.
        if (w.seen && scratch_ == w.last) continue;
        w.seen = true;
        w.last = scratch_;
        engine::Log::Info("{}.{}: {}", c->gameObject().name(), w.info->name, w.last.dump());
    }
}

void LogBulletImpacts::OnActivate() { Quorvel::MessageSystem<BulletImpactData>::AddListener(this); }
void LogBulletImpacts::OnDeactivate() { Quorvel::MessageSystem<BulletImpactData>::RemoveListener(this); }

void LogBulletImpacts::Handle(BulletImpactData data) {
    engine::Log::Info("Impact {} at ({:.2f}, {:.2f}, {:.2f}) normal ({:.2f}, {:.2f}, {:.2f})", FastTagName(data.tag), data.point.x,
                      data.point.y, data.point.z, data.normal.x, data.normal.y, data.normal.z);
}

SHAMBLE_COMPONENT(LogFieldChanges) {
    SHAMBLE_FIELD(target);
    SHAMBLE_FIELD(fields);
}
SHAMBLE_COMPONENT(LogBulletImpacts) {}

// registered types (convert_registration.py): begin
// The types of this file, in the order they register.
void RegisterDevtoolsSceneReportersTypes(engine::TypeRegistry& types) {
    types.Register<LogFieldChanges>();
    types.Register<LogBulletImpacts>();
}
// registered types (convert_registration.py): end
