#pragma once

namespace Quorvel {

// A one-time initialisation.
class INeedInit {
public:
    virtual ~INeedInit() = default;
    virtual void Init() = 0;
};

}  // namespace Quorvel
