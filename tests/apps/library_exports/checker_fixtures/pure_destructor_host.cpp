// The host's declarations of the two classes, each as the table has it: a virtual destructor and nothing else.
struct PureDestructor {
    PureDestructor();
    virtual ~PureDestructor();
};

struct TwoPureOperations {
    TwoPureOperations();
    virtual ~TwoPureOperations();
};
