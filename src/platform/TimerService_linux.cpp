// placeholder until the timer service lands
