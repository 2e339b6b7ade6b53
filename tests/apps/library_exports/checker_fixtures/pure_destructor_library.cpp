// A library of two abstract classes whose virtual tables each begin with two pure entries: one for its pure
// destructor, the other for two pure operations and no virtual destructor at all.
struct PureDestructor {
    PureDestructor();
    virtual ~PureDestructor() = 0;
};
PureDestructor::PureDestructor() = default;
PureDestructor::~PureDestructor() = default;

struct TwoPureOperations {
    TwoPureOperations();
    virtual void first() = 0;
    virtual void second() = 0;
};
TwoPureOperations::TwoPureOperations() = default;
