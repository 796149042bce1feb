'use strict';
// The engine's dependency check. Tests set the reply through the state key "dependencies"
// (the whole body); without it the engine reports no problems.
module.exports = (sim) => {
  sim.get('/api/health/dependencies', () =>
    sim.state.dependencies !== undefined ? sim.state.dependencies : { problems: [] });
};
