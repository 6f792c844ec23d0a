"""A refused payload: each reason names the entry, the rule it breaks and the fix, in lines a maker reads."""


class Refusal:
    """One reason a payload cannot be embedded: the entry (or entries) it is about, the rule it
    breaks and how the maker fixes it."""

    def __init__(self, entry, rule, fix):
        self.entry, self.rule, self.fix = entry, rule, fix

    def __str__(self):
        return "  - entry: %s\n    rule:  %s\n    fix:   %s" % (self.entry, self.rule, self.fix)


class PayloadError(Exception):
    def __init__(self, refusals):
        self.refusals = refusals if isinstance(refusals, list) else [refusals]
        super().__init__(refusal_list(self.refusals))


def refusal_list(refusals, most=20):
    """The refusals; a long list keeps its first ones and says how many more there are."""
    shown = [str(r) for r in refusals[:most]]
    if len(refusals) > most:
        shown.append("  ... and %d more" % (len(refusals) - most))
    return "\n".join(shown)


def shown(text):
    """Text for one line of a message: control characters written as escapes."""
    return "".join(c if ord(c) >= 0x20 and ord(c) != 0x7f else repr(c)[1:-1] for c in text)


def quoted(name):
    return "'%s'" % shown(name)
